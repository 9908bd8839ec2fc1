#pragma once
// The Details screen's subject data exchange service: the commands that are built answer,
// the others show disabled.

/// Installs the service unless one is installed already.
void InstallDetailsExchange();
