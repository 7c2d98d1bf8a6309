#pragma once
// The Names tab (files that need a name from the user) and the Review tab (files skipped
// for safety): one FileRow per entry of the model's list, in the model's order.
#include <optional>
#include <vector>

#include "engine/history.h"
#include "ui/list_page.h"

class Model;

namespace Ui {

class NeedsList : public ListPage {
    Q_OBJECT
public:
    explicit NeedsList(Model& m, QWidget* parent = nullptr);

private:
    void showModel();
    Model& m_;
    std::optional<std::vector<NeedItem>> shown_;
};

class ReviewList : public ListPage {
    Q_OBJECT
public:
    explicit ReviewList(Model& m, QWidget* parent = nullptr);

private:
    void showModel();
    Model& m_;
    std::optional<std::vector<ReviewItem>> shown_;
};

}  // namespace Ui
