#pragma once
// The Details screen's subject data exchange service: the commands that are built answer,
// the others show disabled.

#include <memory>

class IDetailsExchange;

/// The text import (with the main window's busy text) and export, and the set-up of subjects
/// from images, as the program serves them; the program hands it to the Details frame.
std::shared_ptr<IDetailsExchange> MakeDetailsExchange();
