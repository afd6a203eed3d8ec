#pragma once
// The request handler of the local server: it refuses requests that do not come from the
// program's own page, serves the dashboard's files and answers the API paths. Each call runs
// on one of the server's workers and takes the application lock itself.
#include <string_view>

#include "app/app.hpp"
#include "http/http_server.hpp"

namespace vedad {

inline constexpr std::string_view kServedHost = "127.0.0.1:45120";
inline constexpr std::string_view kServedOrigin = "http://127.0.0.1:45120";

HttpHandler handler(App& app);
// The same checks from the request head alone, so that only a POST to /api from the page is
// read to its end.
HttpScreen screen(App& app);
// Polls and the page's files are quick (the backups, key art and every POST to /api are not);
// a connection that sent a request with the page's marker is kept longest.
HttpRoles roles();

// Whether a request passes the page's checks: the exact Host, no foreign Origin, the marker.
bool fromDashboard(const http::request<http::string_body>& in);

}  // namespace vedad
