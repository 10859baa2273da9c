#pragma once

// Everything a view needs: elements, components, signals, hooks, events and the page.
#include "ui/element.hpp"
#include "ui/event.hpp"
#include "ui/hooks.hpp"
#include "ui/memo.hpp"
#include "ui/page.hpp"
#include "ui/root.hpp"
#include "ui/router.hpp"
#include "ui/signal.hpp"
