#include "shell/opener.hpp"

#include <gio/gio.h>

namespace qmd {
namespace {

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

std::optional<std::string> launch_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error != nullptr ? error->message : "the default handler could not be started";
  g_clear_error(&error);
  return text;
}

Plugin opener_plugin(bool link_handling, UrlLauncher launcher) {
  Plugin plugin;
  plugin.name = OPENER_PLUGIN;
  if (link_handling) plugin.scripts.emplace_back(LINK_CLICK_SCRIPT);
  plugin.run = [launcher = std::move(launcher)](std::string_view command, const nlohmann::json& payload,
                                                 const AppContext& context) -> std::optional<BridgeAnswer> {
    if (command != "open_url") return std::nullopt;
    auto url = payload.find("url");
    if (url == payload.end() || !url->is_string())
      return answer_error("invalid args `url` for command `open_url`: a text is required");
    std::string text = url->get<std::string>();
    if (!context.authority.opener_allows(text)) return answer_error(opener_refusal(text));
    if (std::optional<std::string> failure = launcher(text)) return answer_error(*failure);
    return answer_value(nullptr);
  };
  return plugin;
}

}  // namespace qmd
