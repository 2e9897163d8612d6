/*
 * Registers the page scheme with a WebKit context and answers each request from the embedded
 * files. answer_request resolves the path with find_page_asset and hands WebKit either an error or
 * a 200 response whose body stream wraps the decompressed file. The file list reaches the callback
 * through a heap SchemeFiles that the context owns and frees.
 */
#include "src/shell/page_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "core/glib_ptr.hpp"
#include "src/shell/page_assets.hpp"
#include "src/shell/permissions.hpp"

namespace halvern {

namespace {

struct SchemeFiles {
  std::span<const EmbeddedFile> files;
};

void answer_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* scheme = static_cast<const SchemeFiles*>(user_data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is treated as empty, which find_page_asset serves as the index page.
  auto asset = find_page_asset(scheme->files, path ? path : "");
  if (!asset) {
    // Every failure, a damaged stream included, reaches WebKit as G_IO_ERROR_NOT_FOUND carrying
    // the error's text.
    ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().text.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The body moves into a GBytes that the stream owns: no copy on the way to the web view.
  auto* body = new std::string(std::move(asset->body));
  const auto length = static_cast<gint64>(body->size());
  // The free function deletes the heap string when the last reference to the bytes goes. The
  // memory stream holds its own reference, so bytes dropping its reference when the function
  // returns leaves the body alive.
  BytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset->is_html) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files) {
  const std::string scheme(kPageScheme);
  // Only the span is copied into SchemeFiles, not the files it points to, so their storage has to
  // outlive the context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_request, new SchemeFiles{files},
                                         [](gpointer data) { delete static_cast<SchemeFiles*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure and CORS-enabled lets WebKit treat the page like a secure origin and
  // apply CORS to requests for it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace halvern
