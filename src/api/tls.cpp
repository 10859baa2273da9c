/*
 * Builds TLS client contexts that verify peers against the default trust store, plus one shared
 * context made lazily.
 */
#include "api/tls.hpp"

namespace telmor::api {

std::shared_ptr<boost::asio::ssl::context> make_tls_client_context() {
    namespace ssl = boost::asio::ssl;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ignored;  // without a trust store every peer fails verification
    context->set_default_verify_paths(ignored);
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

std::shared_ptr<boost::asio::ssl::context> shared_tls_client_context() {
    // A function-local static, so it is initialised once, even when first called from several
    // threads.
    static const auto context = make_tls_client_context();
    return context;
}

}  // namespace telmor::api
