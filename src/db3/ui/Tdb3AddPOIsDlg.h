#pragma once

#include "db3/Db3Pois.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace ardelon {

class FormStorage;
class PathEdit;
class Prompter;
class Settings;
class TPoiListDlg;

// "POIs": the file and the partition properties of one "Add POIs" run. A chosen file is
// read at once by the shared preview window (shown when "Show POI preview dialog" is
// checked); the dialog then refers to the preview's POI list (getDataList) and shows
// the file the preview finally read. It owns no records; when it goes, the preview's
// list is cleared.
//
// The dialog decides nothing itself: whether OK may close it is the POI rule
// validateAddPoisDialog, and what is written is addPoisToCategory's business.
class Tdb3AddPOIsDlg : public QDialog {
    Q_OBJECT
public:
    // The preview window to read files with (the shared one in the program).
    using PreviewProvider = std::function<TPoiListDlg&()>;

    Tdb3AddPOIsDlg(Db3Pois& pois, Settings& settings, Prompter& prompter, PreviewProvider preview,
                   QWidget* parent = nullptr);
    ~Tdb3AddPOIsDlg() override;

    // The category's partition: its properties are shown and locked (an import keeps
    // them), and "Delete current POIs before add!" becomes available.
    void setPartition(const std::optional<CategoryPartition>& partition);

    // The choices as the add flow takes them.
    AddPoisRequest request() const;
    // The file field: the file the preview read last.
    QString fileName() const;
    // The records of the file read last (the preview's list); null before any.
    PoiList* getDataList() const { return m_datalist; }

    // Reads a chosen (or dropped, or downloaded) file: through the preview, shown when
    // asked for. A file that cannot be read is reported and leaves the dialog as it was.
    void readPoiFile(const QString& path);

    // Where "Online" fetches a file from: returns the downloaded file's path, or "" when
    // nothing was fetched. Without a source the button stays hidden.
    using OnlineSource = std::function<QString()>;
    void setOnlineSource(OnlineSource source);

    void done(int result) override;

private:
    void alertChanged(int value);
    void deleteCurrentClicked();
    void btnOnlineClick();

    Db3Pois& m_pois;
    Prompter& m_prompter;
    PreviewProvider m_preview;
    OnlineSource m_onlineSource;
    PoiList* m_datalist = nullptr;
    TPoiListDlg* m_previewUsed = nullptr;
    QString m_readFile; // the file field's text after the last good read

    QSpinBox* m_zoom;
    QSpinBox* m_priority;
    QSpinBox* m_alert;
    QCheckBox* m_alertShown;
    PathEdit* m_file;
    QCheckBox* m_showPreview;
    QPushButton* m_online;
    QCheckBox* m_deleteCurrent;
    QCheckBox* m_duplicates;
    FormStorage* m_storage;
};

} // namespace ardelon
