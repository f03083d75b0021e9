/*
 * Shows inspectCard's report for a chosen folder in a read-only, fixed-width text view, with a
 * verdict label and a Save button. Save writes the shown text to a file picked through a
 * replaceable chooser. checkSdCard asks for the folder and then runs the dialog modally.
 */
#include "cards/ui/CheckCardDialog.h"

#include "cards/Card.h"
#include "common/Prompter.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/ui/UiText.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ardelon {

namespace {

// A function-local static, so setSaveChooser replaces the picker for every dialog that saves
// afterwards.
CheckCardDialog::SaveChooser& saveChooser() {
    static CheckCardDialog::SaveChooser chooser = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, trq("Save report"), QString(), trq("Text files (*.txt)"));
    };
    return chooser;
}

} // namespace

void CheckCardDialog::setSaveChooser(SaveChooser chooser) { saveChooser() = std::move(chooser); }

CheckCardDialog::CheckCardDialog(const QString& card, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter) {
    setWindowTitle(trq("Check SD card"));
    auto* layout = new QVBoxLayout(this);
    // The card is inspected synchronously while the dialog is built, before it is shown.
    const CardReport report = inspectCard(card.toStdString());
    m_sound = report.sound();
    auto* verdict = new QLabel(m_sound ? trq("The card is sound.")
                                       : QString::fromStdString(fmt(ardelon::tr("The card has %d problems."),
                                                                    static_cast<int>(report.problems.size()))),
                               this);
    // The object names let tests find the verdict, report and save widgets.
    verdict->setObjectName("verdict");
    layout->addWidget(verdict);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("report");
    m_text->setReadOnly(true);
    // No wrapping and a fixed font keep the report's columns lined up.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(QString::fromStdString(ardelon::reportText(report)));
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_save = buttons->addButton(trq("Save..."), QDialogButtonBox::ActionRole);
    m_save->setObjectName("save");
    connect(m_save, &QPushButton::clicked, this, &CheckCardDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(820, 480);
}

QString CheckCardDialog::reportText() const { return m_text->toPlainText(); }

// An empty file name means the chooser was cancelled. Write errors are shown through the prompter
// rather than leaving the slot.
void CheckCardDialog::save() {
    const QString file = saveChooser()(this);
    if (file.isEmpty())
        return;
    try {
        // A file the person named: the safe writer replaces it whole or not at all.
        writeFileBytes(file.toStdString(), reportText().toStdString());
    } catch (const std::exception& e) {
        m_prompter.error(e.what());
    }
}

void checkSdCard(QWidget* parent, Prompter& prompter) {
    const QString folder = QFileDialog::getExistingDirectory(parent, trq("Select SD card / Flash disk:"));
    if (folder.isEmpty())
        return;
    // The dialog lives on the stack, and exec blocks until it closes.
    CheckCardDialog dialog(folder, prompter, parent);
    dialog.exec();
}

} // namespace ardelon
