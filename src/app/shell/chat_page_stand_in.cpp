#include "app/shell/chat_page_stand_in.hpp"

namespace telmor::app {

ui::Element ChatPage() {
    return ui::div().cls("chat-view");
}

}  // namespace telmor::app
