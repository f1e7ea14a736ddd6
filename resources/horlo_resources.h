// Horlo's resources: the five dialogs, known by name, and the two icons.
#pragma once

#include <string_view>

#include "resources/dialog_template.h"
#include "resources/standard_ids.h"

namespace corvane::resources::horlo {

inline constexpr std::string_view kProgram = "horlo";
inline constexpr std::string_view kAppIcon = "icnAppIcon";
inline constexpr std::string_view kLogIcon = "icnLogIcon";

inline constexpr std::string_view kTaskListDialog = "DLGTASKLIST";
inline constexpr std::string_view kAddTaskDialog = "DLGADDTASKS";
inline constexpr std::string_view kOptionsDialog = "DLGOPTIONS";
inline constexpr std::string_view kAboutDialog = "DLGABOUT";
inline constexpr std::string_view kPrintCancelDialog = "DLGPRINTCANCEL";

inline constexpr int kIdOk = IDOK;
inline constexpr int kIdCancel = IDCANCEL;

// DLGTASKLIST
inline constexpr int kIdTaskList = 301;
inline constexpr int kIdTaskAdd = 302;
inline constexpr int kIdTaskDelete = 303;
inline constexpr int kIdTaskClock = 305;
inline constexpr int kIdTaskCount = 306;

// DLGADDTASKS (title, command, hour, minute and day are in scheduler/validate_task.h)
inline constexpr int kIdBrowse = 403;
inline constexpr int kIdAddAnother = 426;
inline constexpr int kIdShowDefault = 427;
inline constexpr int kIdShowMinimized = 428;
inline constexpr int kIdShowMaximized = 429;
inline constexpr int kIdDaysGroup = 430;
inline constexpr int kIdMonthsGroup = 431;
inline constexpr int kIdMetaTasks = 432;
inline constexpr int kIdOneShot = 440;
inline constexpr int kIdFirstDay = 4096;    // + 2^weekday, Sunday 0
inline constexpr int kIdFirstMonth = 8192;  // + 2^month, January 0
inline constexpr int kIdPeriodFirst = 206;  // As shown .. Monthly, also in DLGOPTIONS
inline constexpr int kIdPeriodLast = 210;

// DLGOPTIONS
inline constexpr int kIdLogging = 201;
inline constexpr int kIdLogFileName = 202;
inline constexpr int kIdErrorLoud = 203;
inline constexpr int kIdErrorOff = 205;
inline constexpr int kIdSysLogging = 211;
inline constexpr int kIdWarning = 212;

// DLGPRINTCANCEL
inline constexpr int kIdPrintFile = 501;

// Registers the dialogs and icons; safe to call more than once.
void RegisterResources();

const DialogTemplate& TaskListTemplate();
const DialogTemplate& AddTaskTemplate();
const DialogTemplate& OptionsTemplate();
const DialogTemplate& AboutTemplate();
const DialogTemplate& PrintCancelTemplate();

}  // namespace corvane::resources::horlo
