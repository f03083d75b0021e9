/*
 * Builds a button box owned by the dialog, with OK in the accept role and Cancel in the reject
 * role, each linked to the dialog's accept() or reject() slot.
 */
#include "common/ui/DialogButtons.h"

#include "common/ui/UiText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace ardelon {

QDialogButtonBox* okCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(trq("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(trq("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace ardelon
