#pragma once

#include <string>
#include <vector>

#include "chat/types.hpp"
#include "pages/chat/timeline/scroll_controller.hpp"
#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

struct InputAreaProps {
    std::string session_id;
    ScrollController scroll;
    ui::Signal<std::vector<chat::AttachedFile>> attachments;  // the pane's
    friend bool operator==(const InputAreaProps&, const InputAreaProps&) = default;
};

// The composer: the field (its text kept as the session's draft), attached files, the attach
// button (the file-open dialog) and the send button, which stops the running turn instead.
ui::Element InputArea(const InputAreaProps& props);

}  // namespace telmor::pages
