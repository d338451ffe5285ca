#pragma once

namespace Ui {
class frmMain;
}

namespace velq {

// What the .ui format cannot hold, applied right after setupUi: fractional
// point sizes (the "pointSizeF" property of a widget), the starting text of
// the editable lists (their "editText" property, shown with no entry
// selected), a caption in a system colour, and the full text of a caption
// the translation shortens, in its tooltip. The main window calls it; so should any test that
// builds the controls with setupUi alone and looks at those lists or fonts.
void ApplyFormDefaults(Ui::frmMain& ui);

}  // namespace velq
