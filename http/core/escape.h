#pragma once

#include <string>
#include <string_view>

namespace http {

/// Escapes a URL path: letters, digits and -._~$&+,/:;=@ stay, every other
/// byte becomes "%" and two upper-case hex digits.
std::string escapePath(std::string_view path);

/// Escapes a host for writing a URL again: letters, digits and
/// -._~!$&'()*+,;=:[]<>" stay.
std::string escapeHost(std::string_view host);

/// Escapes a user name or password: letters, digits and -._~$&+,;= stay.
std::string escapeUser(std::string_view user);

/// Escapes text for HTML in one pass: & < > " ' become entities.
std::string escapeHtml(std::string_view text);

} // namespace http
