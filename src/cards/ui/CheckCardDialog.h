#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace ardelon {

class Prompter;

// Tools > "Check SD card...": the inspect report of a card (or a folder standing for its
// root) in a read-only text view, with Save to keep it as a text file. Nothing on the
// card is changed.
class CheckCardDialog : public QDialog {
    Q_OBJECT
public:
    // Tests put in their own file picker for Save (default: QFileDialog).
    using SaveChooser = std::function<QString(QWidget* parent)>;
    static void setSaveChooser(SaveChooser chooser);

    CheckCardDialog(const QString& card, Prompter& prompter, QWidget* parent = nullptr);

    QString reportText() const;
    bool sound() const { return m_sound; }
    // Save: asks for a file, then writes the report there.
    void save();

private:
    Prompter& m_prompter;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_save = nullptr;
    bool m_sound = false;
};

// The menu item's slot: asks for the card's folder, then shows its report.
void checkSdCard(QWidget* parent, Prompter& prompter);

} // namespace ardelon
