// Identifiers shared by the resource script and the host's code.
#pragma once

/// The application icon (several sizes from 16 to 256 pixels).
#define UI_ICON_APPLICATION 101
