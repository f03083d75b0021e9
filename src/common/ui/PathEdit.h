#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QToolButton;

namespace ardelon {

// Where the file dialogs of one kind of file ("db3", "poi", "disc") opened last. The
// main window puts one in place for the run (kept in its settings); without one every
// dialog starts in the home folder.
class FolderMemory {
public:
    virtual ~FolderMemory() = default;
    virtual QString folder(const QString& kind) const = 0;
    virtual void remember(const QString& kind, const QString& folder) = 0;

    // The memory in use, or null; setting replaces the one before.
    static FolderMemory* current();
    static void setCurrent(FolderMemory* memory);
    // The folder a dialog for `kind` starts in: the one used last when it still exists,
    // else the home folder.
    static QString startFolder(const QString& kind);
    // Notes the folder of a chosen file (or a chosen folder itself) for `kind`.
    static void noteChoice(const QString& kind, const QString& path, bool isFolder);
};

// A file or folder box: the path is typed or pasted (Enter takes it), chosen with the
// button beside it, or dropped onto the box. A typed path that does not exist is marked
// in the box and not taken. Its text and the chosen file-type filter are properties, so
// a window's FormStorage keeps them ("JvFilenameEditDB3.Text",
// "FilenameEditPOI.FilterIndex").
class PathEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex)
    Q_PROPERTY(bool pathValid READ isPathValid)
public:
    enum class Mode { OpenFile, SaveFile, Folder };
    // Runs the file or folder dialog instead of QFileDialog (tests): gets the box and the
    // folder the dialog would start in, returns the chosen path or "" for Cancel.
    using DialogRunner = std::function<QString(PathEdit& edit, const QString& startFolder)>;

    explicit PathEdit(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    QString text() const;
    // Puts a path in as it is (a stored one, one the owner opened); textChanged follows,
    // afterDialog does not.
    void setText(const QString& text);

    // Filter in the file dialog's form: "SQLlite files (*.db3)" entries joined by ";;".
    // The classic "Name (*.x)|*.x|..." form is accepted too.
    void setFilter(const QString& filter);
    QStringList filters() const { return m_filters; }
    // 1-based like the classic pickers (1 = first filter); out-of-range values fall back to 1.
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);

    void setDialogTitle(const QString& title) { m_title = title; }
    QString dialogTitle() const { return m_title; }
    void setDefaultSuffix(const QString& suffix) { m_suffix = suffix; }
    void setPlaceholderText(const QString& text);
    // The kind of file for the folder the dialog starts in ("db3", "poi", "icon", "disc").
    void setFileKind(const QString& kind) { m_kind = kind; }
    // Whether a chosen or dropped path becomes the box's text (the default). Off, the box
    // shows only what the owner sets, e.g. the file that was last read successfully; the
    // path still comes with afterDialog.
    void setTextFollowsChoice(bool follows) { m_textFollowsChoice = follows; }

    // Whether the box's path exists as the mode needs it (an empty box counts as valid).
    bool isPathValid() const { return m_valid; }

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

    // Opens the file or folder dialog; returns whether a path was chosen.
    bool browse();

    static void setDialogRunner(DialogRunner runner);

signals:
    void textChanged(const QString& text);
    // After a path was chosen in the dialog, dropped or typed and taken with Enter (not
    // after setText).
    void afterDialog(const QString& path);
    // After afterDialog for a path typed and taken with Enter: the person asked for it
    // to be opened, not only chosen.
    void entered(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(const QString& path);
    bool pathExists(const QString& path) const;
    void showValidity(const QString& path);
    QString startFolder() const;

    Mode m_mode;
    QLineEdit* m_edit;
    QToolButton* m_button;
    QAction* m_invalidMark;
    QStringList m_filters;
    int m_filterIndex = 1;
    QString m_title;
    QString m_suffix;
    QString m_kind;
    QString m_lastSignalled; // the text textChanged reported last
    bool m_textFollowsChoice = true;
    bool m_valid = true;
};

} // namespace ardelon
