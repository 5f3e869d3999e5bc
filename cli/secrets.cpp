#include "cli/secrets.h"

#include <algorithm>
#include <cctype>

namespace tabrix::cli {

namespace {

std::vector<std::string>& Remembered() {
    static std::vector<std::string> secrets;
    return secrets;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const int hi = s[i] == '%' && i + 2 < s.size() ? HexDigit(s[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(s[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

void AddSecret(std::vector<std::string>& out, std::string s) {
    if (s.empty()) return;
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
}

// "password = 'it''s' ..." in the keyword form: the value after "=".
void KeywordPasswords(std::string_view s, std::vector<std::string>& out) {
    for (size_t at = 0; (at = s.find("password", at)) != std::string_view::npos; at += 8) {
        if (at > 0 && !std::isspace(static_cast<unsigned char>(s[at - 1])) && s[at - 1] != '&' && s[at - 1] != '?')
            continue;
        size_t i = at + 8;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size() || s[i] != '=') continue;
        ++i;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::string value;
        if (i < s.size() && s[i] == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                value += s[i];
            }
        } else {
            for (; i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '&'; ++i) value += s[i];
        }
        AddSecret(out, value);
        AddSecret(out, PercentDecoded(value));
    }
}

// "postgresql://user:secret@host/db": the text between the first ":" and
// the last "@" of the authority.
void UriPassword(std::string_view s, std::vector<std::string>& out) {
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (!StartsWithNoCase(s, scheme)) continue;
        std::string_view rest = s.substr(scheme.size());
        const size_t at = rest.rfind('@', rest.find_first_of("/?"));
        if (at == std::string_view::npos) return;
        const std::string_view userInfo = rest.substr(0, at);
        const size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view password = userInfo.substr(colon + 1);
        AddSecret(out, std::string(password));
        AddSecret(out, PercentDecoded(password));
        return;
    }
}

}  // namespace

std::vector<std::string> ConnectionSecrets(std::string_view conninfo) {
    std::vector<std::string> secrets;
    UriPassword(conninfo, secrets);
    KeywordPasswords(conninfo, secrets);
    // Longer first, so that a password holding another is hidden whole.
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return secrets;
}

void RememberConnectionSecrets(std::string_view conninfo) {
    for (std::string& s : ConnectionSecrets(conninfo)) AddSecret(Remembered(), std::move(s));
    std::sort(Remembered().begin(), Remembered().end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string HideSecrets(std::string text) {
    for (const std::string& secret : Remembered())
        for (size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += kHiddenSecret.size())
            text.replace(at, secret.size(), kHiddenSecret);
    return text;
}

}  // namespace tabrix::cli
