#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>

namespace telmor::api {

// A TLS client context that verifies peers against the system's trust store (OpenSSL's
// defaults, so SSL_CERT_FILE and SSL_CERT_DIR apply). Host names are checked per connection.
std::shared_ptr<boost::asio::ssl::context> make_tls_client_context();

// One such context for the whole process, made on first use.
std::shared_ptr<boost::asio::ssl::context> shared_tls_client_context();

}  // namespace telmor::api
