#pragma once

#include <QValidator>

class QLineEdit;

// Keeps a line edit on one line: CR and LF that a paste, a program or a
// stored setting puts into it are dropped (on the wire they would end the
// line). Qt runs it on every change of the text, setText included.
class TOneLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A line edit of the window: one line, and no length limit of Qt's own.
void MakeOneLineEdit(QLineEdit* edit);
