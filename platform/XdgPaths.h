#pragma once

#include <QString>

// $XDG_CONFIG_HOME when it is an absolute path, otherwise $HOME/.config.
QString XdgConfigHome();
