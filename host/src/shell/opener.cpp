/*
 * Builds the opener plugin. It has an optional page script that turns qualifying link clicks into
 * open_url calls over the bridge. It also has a handler that checks the payload and the
 * authority's URL scope before passing the URL to the launcher.
 */
#include "shell/opener.hpp"

namespace qmd::shell {
namespace {

// Clicks that are already prevented, use a button other than the primary one, or hold Meta or Alt
// are left to the page. composedPath also finds links inside shadow roots. A refused call is
// dropped silently.
constexpr const char* LINK_CLICK_SCRIPT = R"JS(window.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  const link = event.composedPath().find((node) => String(node.nodeName).toUpperCase() === 'A');
  if (!link || !link.href || (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey)) return;
  const url = new URL(link.href);
  if (['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) {
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.toString() }).catch(() => {});
  }
});)JS";

}  // namespace

Plugin opener_plugin(bool link_handling, UrlLauncher launcher) {
  Plugin plugin;
  plugin.name = OPENER_PLUGIN;
  if (link_handling) plugin.scripts.emplace_back(LINK_CLICK_SCRIPT);
  plugin.run = [launcher = std::move(launcher)](std::string_view command, const nlohmann::json& payload,
                                                const AccessAuthority& authority) -> std::optional<BridgeAnswer> {
    // Returning nullopt means the command is not this plugin's.
    if (command != "open_url") return std::nullopt;
    auto url = payload.find("url");
    if (url == payload.end() || !url->is_string())
      return answer_error("invalid args `url` for command `open_url`: a text is required");
    std::string text = url->get<std::string>();
    // The scope check comes before any launch, so a refused URL never reaches the launcher.
    if (!authority.opener_allows(text)) return answer_error(opener_refusal(text));
    if (auto launched = launcher(text); !launched) return answer_error(launched.error().message);
    return answer_value(nullptr);
  };
  return plugin;
}

}  // namespace qmd::shell
