// The page's scheme: each request is answered on a worker from the asset answerer and finished on the main thread.

#include <memory>
#include <utility>
#include <vector>

#include "shell/assets_finish.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace qmd::gtk {
namespace {

// Reads the stream in chunks of up to 64 KiB. The loop ends when the read returns no bytes object,
// which it does on a failure, or returns an empty one at the end of the stream; bytes read before
// either case are kept.
std::vector<std::uint8_t> read_all(GInputStream* stream) {
  std::vector<std::uint8_t> bytes;
  while (GBytesHandle chunk{glib::adopt, g_input_stream_read_bytes(stream, 64 * 1024, nullptr, nullptr)}) {
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
    bytes.insert(bytes.end(), data, data + size);
    if (size == 0) break;
  }
  return bytes;
}

// The body is moved to the heap so the bytes object can hold it without a copy. The unique_ptr
// owns it until the bytes object exists; after that, only the free function deletes the vector.
void finish_scheme_request(WebKitURISchemeRequest* request, shell::AssetResponse answer) {
  // The decoded body goes to the web view as it is: the bytes object owns the buffer and frees it when done.
  auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(answer.body));
  const auto size = static_cast<gint64>(body->size());
  GBytesHandle bytes(glib::adopt,
                     g_bytes_new_with_free_func(
                         body->data(), body->size(),
                         [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, body.get()));
  body.release();  // now the bytes object's
  GObjectHandle<GInputStream> stream(glib::adopt, g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectHandle<WebKitURISchemeResponse> response(glib::adopt, webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
  // This is reached only through run_on_main_thread, so all WebKit calls for the answer happen on
  // the main thread.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Copies the method, URI and headers into a plain AssetRequest, so the worker needs only the
// request and its body stream. When WebKit names no method, the request is taken as a GET.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  shell::AssetRequest asset;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  asset.method = method != nullptr ? method : "GET";
  asset.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer into) {
          static_cast<shell::AssetRequest*>(into)->headers.emplace_back(name, value);
        },
        &asset);
  }
  // Shared, since the worker's work must be copyable.
  auto body = std::make_shared<const GObjectHandle<GInputStream>>(glib::adopt,
                                                                  webkit_uri_scheme_request_get_http_body(request));
  // A reference is taken on the request so it stays alive after this handler returns, until the
  // answer is finished on the main thread.
  auto pending = share_with_workers(GObjectHandle<WebKitURISchemeRequest>(glib::take_copy, request));
  // The answerer is reached through the ViewState, so that state must stay alive until the worker
  // has called it.
  const shell::AssetAnswerer* answerer = &state->setup.answer_asset;
  run_on_worker([answerer, pending, body, origin = state->setup.origin, asset = std::move(asset)]() mutable {
    // The body is read on the worker, so a large upload does not hold up the main thread. A
    // request without a body stream leaves the body empty.
    if (*body) asset.body = read_all(body->get());
    // The response is handed back to the main thread, where finish_scheme_request passes it to
    // WebKit.
    shell::answer_to_the_end(*answerer, std::move(asset), std::move(origin), [pending](shell::AssetResponse response) {
      run_on_main_thread([pending, response = std::move(response)]() mutable {
        finish_scheme_request(pending->get(), std::move(response));
      });
    });
  });
}

}  // namespace

// The handler gets &state as its data and no destroy function, so the state must outlive the
// context's use of the scheme. The scheme is also registered as secure and as CORS-enabled.
void serve_scheme(WebKitWebContext* context, ViewState& state) {
  const std::string& scheme = state.setup.scheme;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qmd::gtk
