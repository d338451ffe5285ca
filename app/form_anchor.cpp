// The generated Ui::frmMain lives in this library's build folder; this file
// only gives the library something to compile.
#include "ui_frmMain.h"
