/*
 * Builds the answers sent back to bridge scripts: a value's compact JSON, an error text, or the
 * error text of a command that threw.
 */
#include "shell/bridge_answer.hpp"

#include "shell/display_text.hpp"
#include "shell/panic.hpp"

namespace qmd::shell {

BridgeAnswer answer_value(const nlohmann::json& value) {
  // The replace handler writes U+FFFD for invalid UTF-8 instead of letting dump throw; there is no
  // indentation, and non-ASCII is kept as is.
  return {true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}
BridgeAnswer answer_error(std::string_view text) { return {false, valid_text(text)}; }

BridgeAnswer answer_failure(std::string_view doing, const std::exception_ptr& failure) {
  const std::string failed = std::string(doing) + " failed: ";
  try {
    std::rethrow_exception(failure);
  } catch (const PanicUnwind& panic) {
    return answer_error(failed + panic.message);
  } catch (const std::exception& exception) {
    return answer_error(failed + exception.what());
  } catch (...) {
    return answer_error(failed + "an exception that is not a std::exception");
  }
}

}  // namespace qmd::shell
