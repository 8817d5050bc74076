// A data set of its own for each analysis test, and whole text files read back.
#pragma once
#include "test_folders.h"

#include "core/data_set.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

struct Data_Set_Deleter {
    void operator()(Data_Set* d) const { Destroy_Data_Set(d); }
};

class Analysis_Test : public ::testing::Test {
protected:
    std::unique_ptr<Data_Set, Data_Set_Deleter> ds{Create_Data_Set()};

    void SetUp() override { Clear_Message_Box_Transcript(); }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
