#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ardelon {

// The POI file box of the preview: shows the file read last, takes no typing, and picks
// a file with the button beside it. The file-type filter chosen in the file dialog is a
// property (1 = the first filter, as the settings file has always stored it), so the
// window's stored properties keep it ("FilenameEditPOI.FilterIndex").
class PoiFileEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex)
public:
    explicit PoiFileEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // Filters in the classic "Name (*.x)|*.x|..." form.
    void setFilter(const QString& filter);
    QStringList filters() const { return m_filters; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

public slots:
    // Opens the file dialog; returns whether a file was chosen.
    bool browse();

signals:
    // A file was chosen in the file dialog.
    void fileChosen(const QString& path);

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
    QStringList m_filters;
    int m_filterIndex = 1;
};

} // namespace ardelon
