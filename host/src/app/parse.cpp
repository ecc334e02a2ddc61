/*
 * Parses the two textual constants the context needs: semantic version strings and simple absolute
 * URLs. Both consume a string_view from the front, with take_number and is_identifier_list
 * checking the version's numeric and dotted parts, and both return an error value instead of
 * throwing. Url::text turns a parsed URL back into text.
 */
#include <charconv>
#include <limits>

#include "app/context.hpp"

namespace qmd::app {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number without a leading zero; advances text past it.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  // "0" is accepted, but "01" and an empty run of digits are not; a value too large for 64 bits
  // makes from_chars fail, and text is then left where it was.
  if (length == 0 || (length > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + length, value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(length);
  return value;
}

bool is_identifier_list(std::string_view text) {
  // Rejecting a leading dot here means text[i - 1] is read only when i is above zero; "rc.1"
  // passes, while "rc..1" and "rc." fail.
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(is_alpha(c) || is_digit(c) || c == '-' || (c == '.' && text[i - 1] != '.'))) return false;
  }
  return true;
}

}  // namespace

std::expected<SemanticVersion, shell::Error> parse_semantic_version(std::string_view text) {
  const auto error = [&](std::string_view what) {
    return std::unexpected(shell::Error{"Error(\"" + std::string(what) + " in version " + std::string(text) + "\")"});
  };
  std::string_view rest = text;
  SemanticVersion version{};
  const char* parts[] = {"major", "minor", "patch"};
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // Dots are required only between the three numbers, so "1.2" fails at the patch number.
      if (!rest.starts_with('.')) return error(std::string("expected a dot before the ") + parts[i] + " number");
      rest.remove_prefix(1);
    }
    const auto number = take_number(rest);
    if (!number) return error(std::string("invalid ") + parts[i] + " version number");
    *numbers[i] = *number;
  }
  if (rest.starts_with('-')) {
    const std::size_t end = rest.find('+');
    // With rest "-beta+exp", '+' is at 5, so the pre-release is substr(1, 4), "beta", and rest
    // becomes "+exp"; without '+', everything after the dash is the pre-release.
    version.pre = std::string(rest.substr(1, end == std::string_view::npos ? end : end - 1));
    if (!is_identifier_list(version.pre)) return error("invalid pre-release identifier");
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  if (rest.starts_with('+')) {
    version.build = std::string(rest.substr(1));
    if (!is_identifier_list(version.build)) return error("invalid build metadata");
    // Build metadata runs to the end, so nothing may follow it.
    rest = {};
  }
  if (!rest.empty()) return error("unexpected character after the version");
  return version;
}

std::expected<Url, shell::Error> parse_url(std::string_view text) {
  std::size_t scheme_end = 0;
  // The scheme starts with a letter and may then hold digits, '+', '-' and '.'; a text without
  // "://" right after it is refused as relative.
  while (scheme_end < text.size() &&
         (is_alpha(text[scheme_end]) || (scheme_end > 0 && (is_digit(text[scheme_end]) || text[scheme_end] == '+' ||
                                                            text[scheme_end] == '-' || text[scheme_end] == '.')))) {
    ++scheme_end;
  }
  if (scheme_end == 0 || text.substr(scheme_end, 3) != "://")
    return std::unexpected(shell::Error{"RelativeUrlWithoutBase"});
  Url url;
  url.scheme = std::string(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 3);
  const std::size_t authority_end = std::min(rest.find('/'), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  url.path = authority_end < rest.size() ? std::string(rest.substr(authority_end)) : "/";
  // The last colon starts the port; an empty port, trailing non-digits or a value above 65535 is
  // refused, and reading into 32 bits lets values just past that range reach the comparison.
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() ||
        value > std::numeric_limits<std::uint16_t>::max()) {
      return std::unexpected(shell::Error{"InvalidPort"});
    }
    url.port = static_cast<std::uint16_t>(value);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::unexpected(shell::Error{"EmptyHost"});
  url.host = std::string(authority);
  return url;
}

std::string Url::text() const { return scheme + "://" + host + (port ? ":" + std::to_string(*port) : "") + path; }

}  // namespace qmd::app
