// The bridge script of the isolated world, run in JavaScriptCore (the web view's own engine) over a document of
// plain event targets: what the page is told for each way the host may answer, or not answer, a request.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace {

// The names the script is set up with; the world below listens and answers under the same ones.
const qmd::shell::BridgeNames NAMES{.probe_event = "page:probe",
                                    .request_event = "page:request",
                                    .reply_event = "page:reply",
                                    .script_world = "page-world",
                                    .message_handler = "page_host"};

// What the script needs of a web view's world: a document that carries events, CustomEvent and the message handler,
// which here answers as `host_answers[cmd]` says.
constexpr const char* WORLD = R"JS(
class CustomEvent {
  constructor(type, init = {}) {
    this.type = type;
    this.detail = init.detail;
    this.cancelable = !!init.cancelable;
    this.defaultPrevented = false;
  }
  preventDefault() { if (this.cancelable) this.defaultPrevented = true; }
}
const listeners = {};
var document = {
  addEventListener(type, listener) { (listeners[type] ??= []).push(listener); },
  dispatchEvent(event) {
    for (const listener of listeners[event.type] ?? []) listener(event);
    return !event.defaultPrevented;
  },
};
var posted = [];
var host_answers = {
  dropped: () => Promise.resolve(undefined),
  nothing: () => Promise.resolve(null),
  token: () => Promise.resolve('tok-1'),
  refused: () => Promise.reject(new Error('Command drop_tables not found')),
  unsendable: () => { throw new TypeError('The object can not be cloned.'); },
};
var window = {
  addEventListener() {},
  webkit: { messageHandlers: { page_host: { postMessage(message) {
    posted.push(message);
    return host_answers[message.cmd]();
  } } } },
};
var replies = [];
document.addEventListener('page:reply', (event) => replies.push(JSON.parse(event.detail)));
)JS";

struct JsContext {
  std::unique_ptr<JSCContext, void (*)(gpointer)> context{jsc_context_new(), g_object_unref};

  // Runs code and gives its value as JSON text; an exception fails the test.
  std::string run(const std::string& code) {
    JSCValue* value = jsc_context_evaluate(context.get(), code.c_str(), static_cast<gssize>(code.size()));
    if (JSCException* exception = jsc_context_get_exception(context.get())) {
      ADD_FAILURE() << jsc_exception_report(exception);
      jsc_context_clear_exception(context.get());
    }
    gchar* json = jsc_value_to_json(value, 0);
    std::string text = json != nullptr ? json : "undefined";
    g_free(json);
    g_object_unref(value);
    return text;
  }
};

TEST(BridgeScript, ThePageIsToldWhatTheHostAnsweredAndNeverSuccessForNoAnswer) {
  qmd::shell::LaunchKey key = qmd::shell::LaunchKey::generate();
  JsContext js;
  js.run(WORLD);
  js.run(qmd::shell::bridge_world_script(key, NAMES, {}));
  ASSERT_EQ(js.run("document.dispatchEvent(new CustomEvent('page:probe', { cancelable: true }))"), "false")
      << "the probe is answered";

  struct Case {
    std::string cmd;
    nlohmann::json reply;
  };
  const std::vector<Case> cases = {
      {"dropped", {{"ok", false}, {"error", "The desktop host did not answer the request."}}},
      {"nothing", {{"ok", true}, {"value", nullptr}}},
      {"token", {{"ok", true}, {"value", "tok-1"}}},
      {"refused", {{"ok", false}, {"error", "Command drop_tables not found"}}},
      {"unsendable", {{"ok", false}, {"error", "The object can not be cloned."}}},
  };
  for (std::size_t id = 0; id < cases.size(); ++id) {
    nlohmann::json request = {{"id", id}, {"cmd", cases[id].cmd}, {"payload", {{"token", "tok-1"}}}};
    js.run("document.dispatchEvent(new CustomEvent('page:request', { detail: " + nlohmann::json(request.dump()).dump() +
           " }))");
  }
  // The replies come once the promises have settled, after the evaluation that dispatched the requests.
  nlohmann::json replies = nlohmann::json::parse(js.run("replies"));
  ASSERT_EQ(replies.size(), cases.size()) << replies.dump();
  for (const nlohmann::json& reply : replies) {
    const Case& c = cases.at(reply.at("id").get<std::size_t>());
    nlohmann::json expected = c.reply;
    expected["id"] = reply.at("id");
    EXPECT_EQ(reply, expected) << c.cmd;
  }
  nlohmann::json posted = nlohmann::json::parse(js.run("posted"));
  ASSERT_EQ(posted.size(), cases.size());
  EXPECT_EQ(posted[0], (nlohmann::json{{"key", key.text()}, {"cmd", "dropped"}, {"payload", {{"token", "tok-1"}}}}));
}

}  // namespace
