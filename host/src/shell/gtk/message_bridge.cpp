// The bridge's messages: posted by the bridge script in its own world, answered through the main loop.

#include <string>
#include <utility>

#include "shell/gtk/gtk_backend.hpp"

namespace qmd::gtk {
namespace {

using ReplyHandle =
    GHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref, webkit_script_message_reply_ref>;

void give_answer(WebKitScriptMessageReply* reply, const shell::BridgeAnswer& answer) {
  if (!answer.ok) return webkit_script_message_reply_return_error_message(reply, answer.payload.c_str());
  GObjectHandle<JSCContext> js(glib::adopt, jsc_context_new());
  GObjectHandle<JSCValue> result(glib::adopt, jsc_value_new_from_json(js.get(), answer.payload.c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  GMemoryHandle<gchar> json(glib::adopt, jsc_value_to_json(value, 0));
  // The handler carries no frame information. It exists only in the world of the top-frame script, which runs only
  // on the page's origin, so the sender is the top frame, whose address the view holds.
  const char* page_uri = webkit_web_view_get_uri(state->view);
  shell::BridgeMessage message{json ? json.get() : "", page_uri != nullptr ? page_uri : ""};
  auto pending = share_with_workers(ReplyHandle(glib::take_copy, reply));
  guarded([&] {
    state->setup.on_message(std::move(message), [pending](shell::BridgeAnswer answer) {
      run_on_main_thread([pending, answer = std::move(answer)] { give_answer(pending->get(), answer); });
    });
  });
  return TRUE;
}

}  // namespace

std::expected<GObjectHandle<WebKitUserContentManager>, shell::Error> bridge_content(ViewState& state) {
  const shell::WebViewSetup& setup = state.setup;
  GObjectHandle<WebKitUserContentManager> content(glib::adopt, webkit_user_content_manager_new());
  std::string pattern = setup.origin + "/*";
  const char* allow_list[] = {pattern.c_str(), nullptr};
  GHandle<WebKitUserScript, webkit_user_script_unref> script(
      glib::adopt, webkit_user_script_new_for_world(setup.world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                    setup.script_world.c_str(), allow_list, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());
  std::string signal = "script-message-with-reply-received::" + setup.message_handler;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_message), &state);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content.get(), setup.message_handler.c_str(), setup.script_world.c_str()))
    return std::unexpected(shell::Error{"the bridge's message handler could not be registered"});
  return content;
}

}  // namespace qmd::gtk
