#pragma once

#include <optional>
#include <string>

#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

struct ErrorBannerProps {
    ui::Signal<std::optional<std::string>> error;  // the chat store's banner
    friend bool operator==(const ErrorBannerProps&, const ErrorBannerProps&) = default;
};

// The node's unreachability first, then the chat's own error; each dismissed on its own.
ui::Element ErrorBanner(const ErrorBannerProps& props);

}  // namespace telmor::pages
