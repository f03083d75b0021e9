#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ardelon {

// A file or folder box that takes no typing: the path is chosen with the button beside
// it (or dropped onto the box). Its text and the chosen file-type filter are properties,
// so a window's FormStorage keeps them ("JvFilenameEditDB3.Text",
// "FilenameEditPOI.FilterIndex").
class PathEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex)
public:
    enum class Mode { OpenFile, SaveFile, Folder };

    explicit PathEdit(Mode mode, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // Filter in the file dialog's form: "SQLlite files (*.db3)" entries joined by ";;".
    // The classic "Name (*.x)|*.x|..." form is accepted too.
    void setFilter(const QString& filter);
    QStringList filters() const { return m_filters; }
    // 1-based like the classic pickers (1 = first filter); out-of-range values fall back to 1.
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);

    void setDialogTitle(const QString& title) { m_title = title; }
    void setDefaultSuffix(const QString& suffix) { m_suffix = suffix; }
    void setPlaceholderText(const QString& text);
    // Whether a chosen or dropped path becomes the box's text (the default). Off, the box
    // shows only what the owner sets, e.g. the file that was last read successfully; the
    // path still comes with afterDialog.
    void setTextFollowsChoice(bool follows) { m_textFollowsChoice = follows; }

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

    // Opens the file or folder dialog; returns whether a path was chosen.
    bool browse();

signals:
    void textChanged(const QString& text);
    // After a path was chosen in the dialog or dropped (not after setText).
    void afterDialog(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void choose(const QString& path);

    Mode m_mode;
    QLineEdit* m_edit;
    QToolButton* m_button;
    QStringList m_filters;
    int m_filterIndex = 1;
    QString m_title;
    QString m_suffix;
    bool m_textFollowsChoice = true;
};

} // namespace ardelon
