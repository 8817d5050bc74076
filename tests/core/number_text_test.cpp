/*
 * Checks the exact text the number formatters produce, down to padding and rounding. The first and
 * last tests format into a caller-owned buffer and compare the returned string, while the middle
 * one prints to a temporary file and compares everything read back at once. Each test includes a
 * NaN, which has to come out as readable text.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(NumberText, FormatsByMagnitude)
{
    struct Case {
        float value;
        const char* expected;
    };
    // The exponent form and nan are padded to 11 characters; the plain decimal forms carry no
    // padding.
    const Case cases[] = {
        {0.0f, "0.0"},          {2000000.0f, "  2.000e+06"}, {12345.6f, "12346"},
        {-12345.5f, "-12346"},  {123.0f, "123.0"},           {12.5f, "12.50"},
        {1.5f, "1.500"},        {0.25f, "0.2500"},           {0.05f, "0.05000"},
        {0.005f, "0.005000"},   {0.0005f, "  5.000e-04"},    {NAN, "        nan"},
    };
    for (const Case& c : cases) {
        char text[Value_Text_Capacity];
        EXPECT_STREQ(format_value_text(text, c.value), c.expected) << c.value;
    }

    // Decimals are held to 0 through 6: asking for 9 prints six, and -1 acts like 0. Halves go
    // away from zero, so 2.5 gives 3 where a plain printf would round to the even 2.
    const struct {
        float value;
        int decimals;
        const char* expected;
    } decimals[] = {{3.14159f, 1, "3.1"},   {3.14159f, 2, "3.14"},    {3.14159f, 5, "3.14159"},
                    {1.0f, 9, "1.000000"},  {2.5f, 0, "3"},           {-2.5f, -1, "-3"}};
    for (const auto& c : decimals) {
        char text[Value_Text_Capacity];
        EXPECT_STREQ(format_value_decimals(text, c.value, c.decimals), c.expected);
    }
}

TEST(NumberText, FileColumnsKeepBlanksAround)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const float values[] = {0.0f, 5.0f, 50.0f, 5000.0f, 500000.0f, 0.5f, 0.005f, 0.00005f, NAN};
    for (float v : values) print_float_adaptive(file, v);
    print_float_e(file, 1234.5f);
    // A stream that was just written must be repositioned before it can be read.
    rewind(file);
    char buffer[512] = {};
    fread(buffer, 1, sizeof buffer - 1, file);
    fclose(file);
    // Every field is 11 characters with one blank on each side.
    EXPECT_EQ(std::string(buffer),
              "       0.000       5.0000       50.000       5000.0    5.000e+05 "
              "     0.50000     0.005000    5.000e-05          nan    1.234e+03 ");
}

// Sizes in GB keep two digits however small: a refusal never says it needs 0.0 GB.
TEST(NumberText, GigabytesShowTheirDigits)
{
    // One byte is about 9.3e-10 GB, and nine decimals turn that into 0.000000001.
    const struct {
        double value;
        const char* expected;
    } cases[] = {{0, "0.0"}, {123.45, "123.5"}, {12.34, "12.3"}, {1.234, "1.2"}, {0.5, "0.50"}, {0.038, "0.038"},
                 {0.00038, "0.00038"}, {1.0 / (1 << 30), "0.000000001"}, {NAN, "nan"}};
    char text[Value_Text_Capacity];
    for (const auto& c : cases) EXPECT_STREQ(format_gigabytes(text, c.value), c.expected) << c.value;
}
