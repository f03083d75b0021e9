#pragma once

#include "mapdisc/IdxUrl.h"

#include <QDialog>

#include <functional>
#include <vector>

class QTreeWidget;

namespace ardelon {
class Prompter;
}

namespace ardelon::mapdisc {

// "Multiple rebuild IDX/URL": the rows of the rebuild list, each with a tick. OK rebuilds
// the ticked rows and leaves the dialog open; Cancel closes it.
class TMultiRebuildDlg : public QDialog {
    Q_OBJECT
public:
    // Rebuilds every ticked row (runMultipleRebuild with the disc's rebuild).
    using Runner = std::function<void(std::vector<MultiRebuildRow>& rows, const std::function<void(size_t)>& onRow)>;

    TMultiRebuildDlg(std::vector<MultiRebuildRow> rows, Runner runner, Prompter& prompter, QWidget* parent = nullptr);

    void OKBtnClick();
    const std::vector<MultiRebuildRow>& rows() const { return m_rows; }

private:
    void showRow(size_t row);

    std::vector<MultiRebuildRow> m_rows;
    Runner m_runner;
    Prompter& m_prompter;
    QTreeWidget* m_list;
};

} // namespace ardelon::mapdisc
