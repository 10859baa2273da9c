#pragma once

#include "app/routes.hpp"
#include "ui/element.hpp"
#include "ui/router.hpp"

namespace telmor::shell {

// The root of the component tree: the page's stylesheets and scripts, then the router, below the
// services of this build (the release service).
ui::Element App();

// The routes: Chat and Terminal inside the main layout, anything else the not-found page alone.
ui::Routes<app::Route> app_routes();

// The page of a path no route claims.
ui::Element NotFound();

}  // namespace telmor::shell
