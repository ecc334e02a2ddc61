#pragma once

#include <functional>
#include <string>

#include "shell/window_shell.hpp"

namespace qmd::shell {

// The way one asset request's answer goes back to the web view.
using AssetRespond = std::function<void(AssetResponse)>;

// Runs answer for the request so that the request finishes exactly once, whatever answer does: the first response
// it gives goes to finish and later ones are dropped; when it throws before it has responded, finish gets the failure
// answer with the failure's text at once and the exception goes on to the caller; when the last copy of its responder
// goes without a response, finish gets the failure answer.
void answer_to_the_end(const AssetAnswerer& answer, AssetRequest request, std::string origin, AssetRespond finish);

}  // namespace qmd::shell
