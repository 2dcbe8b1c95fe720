#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace korvel {

// The user's settings of the program, in the usual per-user place: on Linux
// $XDG_CONFIG_HOME/Korvel/korvel.conf (~/.config by default), on Windows the
// registry under HKEY_CURRENT_USER\Software\Korvel\korvel.
std::unique_ptr<QSettings> UserSettings();
// Keeps the settings under another organisation than Korvel from now on. The window
// tests do, since on Windows the registry cannot be moved elsewhere as a folder can.
void UseSettingsOrganization(const QString& organization);

// Every key of those settings. A key once shipped keeps its name: an older
// Korvel's settings are read by the newer one.
namespace settings {
// The folder the window's open and save dialogs start in: the last one used.
inline constexpr char kLastFolder[] = "Dialogs/LastFolder";
// The batch box's output folder, its rule (the command line's name of it; Korvel
// 0.1 kept "plain" for "2d") and whether folders are listed with their subfolders.
inline constexpr char kBatchOutputFolder[] = "Batch/OutputFolder";
inline constexpr char kBatchRule[] = "Batch/Rule";
inline constexpr char kBatchSubfolders[] = "Batch/Subfolders";
// What the batch box adds to every output's name ("_2D"; empty for nothing).
inline constexpr char kBatchSuffix[] = "Batch/Suffix";
} // namespace settings

} // namespace korvel
