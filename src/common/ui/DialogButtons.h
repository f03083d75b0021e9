#pragma once

class QDialog;
class QDialogButtonBox;

namespace ardelon {

// The OK and Cancel buttons of a small dialog, named "OKBtn" and "CancelBtn" so tests and
// stored settings find them. OK is the default button (Enter), Cancel answers Escape;
// they call the dialog's accept() and reject(), overrides included.
QDialogButtonBox* okCancelButtons(QDialog* dialog);

} // namespace ardelon
