// Lumetra's document actions put into its windows: Open, Enter and a double
// click on a row, Browser Preview and Wizards on the tree views, the three
// tools and the help commands on the main window.
#pragma once

#include <string_view>

namespace corvane::browser {

class CMainFrame;
struct ViewActions;  // browser/windows/view_actions.h

// Fills the views' actions on a row's node and adds the tool and help
// commands to the frame's table; the keys and machine are the program's
// (App().registry).
void InstallDocumentActions(CMainFrame& frame, ViewActions& actions);
// Takes back what InstallDocumentActions set for the whole program (the exit
// watch), for the application that is going away.
void RemoveDocumentActions();

// Shows a help topic of Lumetra's by its keyword; says so when it cannot.
void ShowLumetraHelp(std::string_view keyword);

}  // namespace corvane::browser
