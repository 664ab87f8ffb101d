/*
 * Builds the text of the simulated site's replies: compact JSON envelopes and the HTML order page.
 * The three envelope builders fill an ordered JSON object and pass it to Dump; they differ in
 * whether a data key exists and what the messages array holds. InitDcPage instead joins fixed
 * markup with the caller's values, since a client reads them out of script text. No state is kept
 * between calls, so the functions can be called in any order.
 */
#include "SiteAnswers.h"

#include "SimUtil.h"

namespace ta::sim {

std::string Dump(const ojson& json) {
    return json.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// The assignments below fix the order of the keys in the reply, because ordered_json keeps
// insertion order. httpstatus stays 200 even when status is false, so a client has to look at
// status.
std::string Envelope(bool status, const ojson& data) {
    ojson j;
    j["validateMessagesShowId"] = "_validatorMessage";
    j["status"] = status;
    j["httpstatus"] = 200;
    j["data"] = data;
    j["messages"] = ojson::array();
    j["validateMessages"] = ojson::object();
    return Dump(j);
}

std::string Refusal(const std::string& message) {
    ojson j;
    j["validateMessagesShowId"] = "_validatorMessage";
    j["status"] = false;
    j["httpstatus"] = 200;
    j["messages"] = ojson::array({message});
    j["validateMessages"] = ojson::object();
    return Dump(j);
}

// The data key is left out altogether; calling Envelope with a null value would write "data":null
// instead.
std::string EmptyEnvelope() {
    ojson j;
    j["validateMessagesShowId"] = "_validatorMessage";
    j["status"] = true;
    j["httpstatus"] = 200;
    j["messages"] = ojson::array();
    j["validateMessages"] = ojson::object();
    return Dump(j);
}

// Only realName, fromName and toName pass through JsEscape. The other values are pasted in as they
// stand, so the caller must keep quotes and backslashes out of them.
std::string InitDcPage(const InitDcValues& v, bool hasForm) {
    std::string page;
    page.reserve(4096);
    page += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
            "content=\"text/html; charset=utf-8\" />\n"
            "<title>车票预订 | 客运服务 | 铁路客户服务中心</title>\n<script>\n/*<![CDATA[*/\n"
            " var ctx='/otn/';\n var globalRepeatSubmitToken = '";
    page += v.token;
    page += "';\n var global_lang = 'zh_CN';\n var sessionInit = '";
    page += JsEscape(v.realName);
    page += "';\n var isShowNotice = null;\n /*]]>*/\n</script>\n</head>\n"
            "<script xml:space=\"preserve\">\n/*<![CDATA[*/\n var id_type_code = '1';\n"
            " var isDw='N';\n var queryOrderWaitTimeInterval='3000';\n /*]]>*/\n</script>\n"
            "<body id=\"body_id\">\n<script xml:space=\"preserve\">\n/*<![CDATA[*/\n";
    if (!hasForm) {
        page += "           var ticketInfoForPassengerForm=null;\n"
                "           var orderRequestDTO=null;\n";
    } else {
        const std::string seatCodes =
            "[{'end_station_name':null,'end_time':null,'id':'O','start_station_name':null,"
            "'start_time':null,'value':'\\u4E8C\\u7B49\\u5EA7'}]";
        page += "           var ticketInfoForPassengerForm={'cardTypes':[{'end_station_name':null,"
                "'end_time':null,'id':'1','start_station_name':null,'start_time':null,'value':"
                "'\\u4E8C\\u4EE3\\u8EAB\\u4EFD\\u8BC1'}],'isAsync':'1','key_check_isChange':'";
        page += v.keyCheckIsChange;
        page += "','leftDetails':[],'leftTicketStr':'";
        page += v.leftTicketStr;
        page += "','limitBuySeatTicketDTO':{'seat_type_codes':" + seatCodes +
                ",'ticket_type_codes':[{'end_station_name':null,'end_time':null,'id':'1',"
                "'start_station_name':null,'start_time':null,'value':'\\u6210\\u4EBA\\u7968'}]},"
                "'maxTicketNum':'5','orderRequestDTO':null,'purpose_codes':'";
        page += v.purpose;
        // The inner purpose_codes is fixed at '00', while the outer one above follows v.purpose.
        // leftTicketStr appears twice, the second time as ypInfoDetail.
        page += "','queryLeftTicketRequestDTO':{'arrive_time':'" + v.arrive +
                "','bigger20':'Y','exchange_train_flag':'0','from_station':'" + v.fromCode +
                "','from_station_name':'" + JsEscape(v.fromName) +
                "','from_station_no':'01','lishi':'" + v.duration +
                "','purpose_codes':'00','start_time':'" + v.depart + "','station_train_code':'" +
                v.trainCode + "','to_station':'" + v.toCode + "','to_station_name':'" +
                JsEscape(v.toName) + "','to_station_no':'02','train_date':'" + v.trainDateDigits +
                "','train_no':'" + v.trainNo + "','ypInfoDetail':'" + v.leftTicketStr +
                "'},'tour_flag':'dc','train_location':'" + v.location + "'};\n";
        // trainDateMs is written without quotes as a number, so it must not be empty when hasForm
        // is true. The offset is in minutes as JavaScript counts it: UTC+8 gives -480.
        page += "           var orderRequestDTO={'adult_num':0,'from_station_telecode':'" +
                v.fromCode + "','station_train_code':'" + v.trainCode +
                "','to_station_telecode':'" + v.toCode +
                "','tour_flag':'dc','train_date':{'time':" + v.trainDateMs +
                ",'timezoneOffset':-480},'train_no':'" + v.trainNo + "'};\n";
    }
    // An empty value leaves out both variables, not just their contents.
    if (!v.slidePasscode.empty())
        page += "           var if_check_slide_passcode='" + v.slidePasscode +
                "';\n           var if_check_slide_passcode_token=null;\n";
    page += "           var init_limit_ticket_num='5';\n /*]]>*/\n</script>\n"
            "<div class=\"content\">乘客信息</div>\n</body>\n</html>\n";
    return page;
}

} // namespace ta::sim
