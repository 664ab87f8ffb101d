#include "net/TransportFailureText.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>

namespace ta {

namespace {

// The host of an origin "scheme://host[:port]" (an IPv6 address in its brackets).
std::string HostOf(const std::string& origin) {
    const std::size_t scheme = origin.find("://");
    const std::string rest = scheme == std::string::npos ? origin : origin.substr(scheme + 3);
    if (rest.starts_with('['))
        return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find_first_of(":/?#"));
}

} // namespace

std::string TransportFailureText(const TransportFailure& failure) {
    const std::string host = HostOf(failure.origin);
    const long osError = failure.osError;
    const int curlCode = failure.curlCode;
    const std::chrono::milliseconds waited = failure.waited;
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "找不到服务器“" + host +
               "”的地址（域名解析失败）：本机没有连上网络，或域名服务（DNS）设置有误，"
               "请检查网络连接";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "找不到代理服务器的地址（域名解析失败）：请检查代理设置（proxy）和网络连接";
    case CURLE_COULDNT_CONNECT:
        if (osError == ENETUNREACH || osError == EHOSTUNREACH || osError == ENETDOWN)
            return "连不上服务器：本机没有可用的网络（网络不通），请检查网络连接";
        if (osError == ECONNREFUSED)
            return "服务器拒绝连接（对方没有在这个端口提供服务），请检查地址设置或稍后再试";
        return "连不上服务器：请检查网络连接和代理设置";
    case CURLE_OPERATION_TIMEDOUT: {
        const auto seconds =
            std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(
                                       waited + std::chrono::milliseconds(500))
                                       .count());
        return "服务器" + std::to_string(seconds) +
               "秒内没有回答（网络太慢，或服务器繁忙），请稍后再试";
    }
    case CURLE_PEER_FAILED_VERIFICATION: {
        std::string what = "不是受信任的证书（自签名，或签发者不在本机信任的证书中）";
        // The chain passed the handshake and only the name on it is not the server's: libcurl
        // then leaves the result as it set it before its check (unspecified), or OpenSSL names
        // the mismatch.
        if (failure.certificateCheck == X509_V_OK ||
            failure.certificateCheck == X509_V_ERR_UNSPECIFIED ||
            failure.certificateCheck == X509_V_ERR_HOSTNAME_MISMATCH ||
            failure.certificateCheck == X509_V_ERR_IP_ADDRESS_MISMATCH)
            what = "证书上的名字与服务器“" + host + "”不符";
        else if (failure.certificateCheck == X509_V_ERR_CERT_HAS_EXPIRED)
            what = "证书已过期（也请看本机的日期和时间是否正确）";
        else if (failure.certificateCheck == X509_V_ERR_CERT_NOT_YET_VALID)
            what = "证书尚未生效（也请看本机的日期和时间是否正确）";
        return "服务器的证书无法验证：" + what +
               "。为防假冒已断开：网络可能被拦截，请换一个网络；自己的服务器请在设置 ca_file "
               "中给出它的证书";
    }
    case CURLE_SSL_CACERT_BADFILE:
        return "证书文件（设置 ca_file）读不出来，请检查这个文件";
    case CURLE_SSL_CONNECT_ERROR:
        return "与服务器的加密连接（TLS）没有建立：网络可能被拦截，或对方不支持加密连接";
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return "连接中途断开，没有收到完整的回答（网络不稳定，或服务器断开了连接），请重试";
    case CURLE_ABORTED_BY_CALLBACK:
        return "请求已取消";
    default:
        break;
    }
    return "网络请求失败（错误码" + std::to_string(curlCode) + "）";
}

} // namespace ta
