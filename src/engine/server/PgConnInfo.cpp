#include "engine/server/PgConnInfo.h"

#include "engine/base/AsciiText.h"
#include "engine/server/PgError.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>

namespace wk::engine::pgconninfo {

namespace {

// In any letter case: libpq itself takes only small letters, but a password in an address that it
// would refuse is hidden all the same.
bool isUri(std::string_view s) {
    for (std::string_view scheme : {"postgresql://", "postgres://"})
        if (s.size() >= scheme.size() && equalsIgnoreCase(s.substr(0, scheme.size()), scheme))
            return true;
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding as libpq does it for URIs; a malformed escape is kept as written.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// URI: the password of "scheme://user:password@..." (libpq takes the first '@' before any '/'),
// and every password= of the query, as parts of `uri`.
void uriPasswords(std::string_view uri, std::vector<std::string_view>& out) {
    std::string_view rest = uri.substr(uri.find("://") + 3);
    const size_t at = rest.find_first_of("@/");
    if (at != std::string_view::npos && rest[at] == '@') {
        std::string_view userinfo = rest.substr(0, at);
        if (size_t colon = userinfo.find(':'); colon != std::string_view::npos)
            out.push_back(userinfo.substr(colon + 1));
    }
    const size_t question = uri.find('?');
    if (question == std::string_view::npos)
        return;
    std::string_view query = uri.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && percentDecoded(pair.substr(0, eq)) == "password")
            out.push_back(pair.substr(eq + 1));
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
}

// key=value: every password= value, quoted ('...' with backslash escapes; the part inside the
// quotes) or up to white space, as parts of `s`.
void keyValuePasswords(std::string_view s, std::vector<std::string_view>& out) {
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= s.size())
            return;
        const size_t keyStart = i;
        while (i < s.size() && s[i] != '=' && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        std::string_view key = s.substr(keyStart, i - keyStart);
        skipSpace();
        if (i >= s.size() || s[i] != '=')
            return;
        ++i;
        skipSpace();
        const size_t valueStart = i;
        if (i < s.size() && s[i] == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i) {
                if (s[i] == '\\')
                    ++i;
            }
            if (key == "password")
                out.push_back(s.substr(valueStart + 1, std::min(i, s.size()) - valueStart - 1));
            ++i;
        } else {
            for (; i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])); ++i) {
                if (s[i] == '\\')
                    ++i;
            }
            i = std::min(i, s.size());
            if (key == "password")
                out.push_back(s.substr(valueStart, i - valueStart));
        }
    }
}

// The passwords written in `conninfo`, each a part of it, in order; empty ones left out.
std::vector<std::string_view> passwordParts(std::string_view conninfo) {
    std::vector<std::string_view> parts;
    if (isUri(conninfo))
        uriPasswords(conninfo, parts);
    else
        keyValuePasswords(conninfo, parts);
    std::erase_if(parts, [](std::string_view p) { return p.empty(); });
    return parts;
}

} // namespace

std::vector<std::string> writtenPasswords(std::string_view conninfo) {
    std::vector<std::string> out;
    for (std::string_view raw : passwordParts(conninfo)) {
        out.emplace_back(raw);
        if (std::string decoded = percentDecoded(raw); decoded != raw && !decoded.empty())
            out.push_back(std::move(decoded));
    }
    return out;
}

std::string maskedAddress(std::string_view conninfo) {
    std::string out;
    size_t done = 0;
    for (std::string_view part : passwordParts(conninfo)) {
        const auto at = static_cast<size_t>(part.data() - conninfo.data());
        out.append(conninfo.substr(done, at - done));
        out += "***";
        done = at + part.size();
    }
    out.append(conninfo.substr(done));
    return out;
}

std::string maskPasswords(std::string text, std::string_view conninfo) {
    for (const std::string& password : writtenPasswords(conninfo)) {
        for (size_t at = text.find(password); at != std::string::npos;
             at = text.find(password, at + 3))
            text.replace(at, password.size(), "***");
    }
    return text;
}

std::string oneLine(std::string_view message) {
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n') {
            out += message[i];
            continue;
        }
        while (i + 1 < message.size() && (message[i + 1] == '\t' || message[i + 1] == ' '))
            ++i;
        out += ' ';
    }
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    return out;
}

void check(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
    if (options) {
        PQconninfoFree(options);
        return;
    }
    std::string reason = err ? oneLine(err) : "out of memory";
    PQfreemem(err);
    throw PgError(ErrorCode::InvalidArgument,
                  "Not a valid server address (a postgresql:// URI or a key=value connection "
                  "string): " +
                      maskPasswords(reason, conninfo),
                  "");
}

} // namespace wk::engine::pgconninfo
