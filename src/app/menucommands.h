#pragma once
// The main menu's commands: for each item its gates and what it does. The menu, the navigation chart
// and the tests read this one table.
//
// Gates, checked in the order written: V the item is visible (the rights hide denied items), W the same
// with the warehouse window's own text, E the item is enabled (administrator items), T the account set is
// not enabled yet (enabling only), S the account set is enabled, A areas exist, G goods categories exist,
// 1 single instance.
#include <QList>
#include <QString>

namespace kx {

enum class MenuKind {
    Open,       // open the window by name (mode 0); a second opening replaces the first
    Single,     // one window of the name: shown again when it exists
    NewEach,    // a new window at every use
    Dialog,     // a modal dialog created by name
    Message,    // only a warning (target is the text)
    Own,        // a handler of the main window
};

struct MenuCommand {
    const char* item;     // the menu item's component name, e.g. "N13"
    const char* gates;
    MenuKind kind;
    const char* target;   // window name, or the text of a message command
};

// All one hundred commands, in menu order.
const QList<MenuCommand>& menuCommands();
const MenuCommand* findMenuCommand(const QString& item);

// The item names, for declaring one handler per item (N13 -> N13Click).
#define KX_MENU_ITEMS(X) X(N7) X(N97) X(N8) X(N94) X(N37) X(N70) X(N92) X(N19) X(N95) X(N60) X(N30) X(N31) \
     X(N32) X(N13) X(N24) X(N23) X(N170) X(N10) X(N35) X(N39) X(N34) X(N141) X(N144) X(N158) X(N12) X(Execl1) \
     X(N22) X(N228) X(N229) X(N93) X(N180) X(N50) X(N168) X(N225) X(N181) X(N27) X(N169) X(N226) X(N193) \
     X(N194) X(N182) X(N61) X(N41) X(N81) X(N51) X(N98) X(N88) X(N89) X(N28) X(N36) X(N163) X(N164) X(N177) \
     X(N116) X(N117) X(N221) X(N102) X(N104) X(N215) X(N204) X(N205) X(N206) X(N209) X(N187) X(N119) X(N120) \
     X(N223) X(N105) X(N107) X(N133) X(N128) X(N134) X(N136) X(N217) X(N5) X(N77) X(N63) X(N79) X(N66) X(N80) \
     X(N67) X(N82) X(N45) X(N44) X(N176) X(N47) X(N57) X(N175) X(N83) X(N84) X(N4) X(N129) X(N3) X(N171) \
     X(N64) X(N38) X(N52) X(N48) X(N29) X(N185)

} // namespace kx
