#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;

namespace ardelon {

class Prompter;
class Settings;

// "Transfer to SD card": the drive (a mounted removable volume, or a folder chosen with
// "Choose a folder..." for a card reader mounted elsewhere or a staging folder) and the
// kind of navigation unit. The unit choice and the dialog's position are kept in the
// settings file.
class TSave2SDdlg : public QDialog {
    Q_OBJECT
public:
    // A volume as the drive list offers it: the folder of its root and its caption.
    using Volume = std::pair<QString, QString>;
    using VolumeSource = std::function<std::vector<Volume>()>;
    using FolderChooser = std::function<QString(QWidget* parent)>;
    // Tests put in their own volumes and folder picker (defaults: QStorageInfo's removable
    // volumes, QFileDialog).
    static void setVolumeSource(VolumeSource source);
    static void setFolderChooser(FolderChooser chooser);

    TSave2SDdlg(Settings& settings, Prompter& prompter, QWidget* parent = nullptr);

    // The open DB3 file's name without folder; refreshes the path label.
    void setFN(const QString& fileName);
    // The drive root with a trailing '/' ("" while none is chosen).
    QString getDisk() const;
    QString getPath() const;
    QString getFullPath() const;
    bool isDiscovery() const;
    bool isDiscoveryMib2High() const;

    // Adds a folder as a drive and selects it (what "Choose a folder..." does).
    void chooseFolder(const QString& folder);

private:
    void JvDriveComboChange(int index);
    void updatePath();

    QString m_fn; // _fn
    int m_lastDrive = -1;
    QComboBox* m_drives;
    QLabel* m_path;
    QRadioButton* m_rns510;
    QRadioButton* m_media;
    QRadioButton* m_pro;
    QWidget* m_ok;
};

} // namespace ardelon
