#pragma once

#include <QDateTime>
#include <QDialog>
#include <memory>

namespace Ui {
class TDataForm;
}

// The "Data properties" dialog: the description and creation time of a setup record, shown
// before a memory is remembered and for the setup in use.
class TDataForm : public QDialog {
    Q_OBJECT

public:
    explicit TDataForm(QWidget *parent = nullptr);
    ~TDataForm() override;

    void SetDescription(const QString &Text);
    QString GetDescription() const;
    // The date picker takes the day, the time picker the time of day.
    void SetCreated(const QDateTime &Value);
    QDateTime GetCreated() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();

    std::unique_ptr<Ui::TDataForm> ui_;
};
