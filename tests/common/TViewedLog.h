#pragma once

#include "TChatLog.h"
#include "TChatLogView.h"

#include <initializer_list>
#include <string_view>

// The log a TViewedLog shows, made before the view and gone after it.
struct TViewedLogModel {
    TChatLog Model;
};

// A view with a log of its own, for the tests that write lines and look at
// them. What is written between two EndRound() calls is one round of the
// log, as one dispatch of the window writes it.
class TViewedLog : private TViewedLogModel, public TChatLogView {
public:
    explicit TViewedLog(QWidget* parent = nullptr) : TChatLogView(Model, parent) {}

    TChatLog& Log() { return Model; }
    const TChatLogStore& Store() const { return Model.Store(); }
    qsizetype LineCount() const { return Model.LineCount(); }
    QString LineText(qsizetype line) const { return Model.LineText(line); }
    void SetStampText(TChatLogStore::TStampText text) { Model.SetStampText(std::move(text)); }
    void SetLimits(qsizetype lines, qsizetype bytes) { Model.SetLimits(lines, bytes); }
    void Clear() { Model.Clear(); }

    template <typename TText> void AppendLine(int stamp, const TText& text, TLineColor color) {
        Open();
        Model.Append(stamp, text, color);
    }
    void AppendLine(int stamp, std::initializer_list<std::string_view> pieces, TLineColor color) {
        Open();
        Model.Append(stamp, pieces, color);
    }
    void EndRound() {
        if (Model.InRound())
            Model.CloseRound();
    }

private:
    void Open() {
        if (!Model.InRound())
            Model.OpenRound();
    }
};
