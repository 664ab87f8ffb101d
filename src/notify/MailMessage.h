#pragma once
// The e-mail of a notice: an RFC 5322 message in UTF-8 (the subject as an RFC 2047 word, the body
// in base64), and the SMTP URL and recipients libcurl sends it with.

#include <string>
#include <vector>

#include "config/Settings.h"
#include "notify/Notice.h"

namespace ta {

// "smtps://host:465" (ssl), "smtp://host:587" (starttls) or "smtp://host:25" (none); the port
// setting replaces the usual one.
std::string SmtpUrl(const NotifySettings& settings);

// The addresses of smtp_to, split at commas, blanks around them dropped.
std::vector<std::string> MailRecipients(const NotifySettings& settings);

// `date` is the Date header's value (RFC 5322, e.g. "Sat, 02 Jan 2027 13:00:00 +0800").
std::string MailText(const NotifySettings& settings, const Notice& notice, const std::string& date);

// The Date header's value for now.
std::string MailDateNow();

// base64 of the bytes, without line breaks.
std::string Base64(const std::string& bytes);

} // namespace ta
