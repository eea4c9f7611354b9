/*
 * Reads each variable of a MAT file through libmatio in file order. For each one it reads the
 * header, then the full variable by name, and keeps the first two dimensions. Double data is
 * copied column-major, character data is kept as text, and other classes keep only name and size.
 * Variables that fail to read are skipped, and a file that cannot be opened gives an empty list.
 */
#include "MatFile.h"

#include <matio.h>

namespace testsupport {

std::vector<MatVar> readMat(const std::string& file) {
    std::vector<MatVar> out;
    mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
    if (!mat) return out;
    while (matvar_t* info = Mat_VarReadNextInfo(mat)) {
        MatVar v;
        v.name = info->name;
        matvar_t* full = Mat_VarRead(mat, info->name);
        if (!full) {
            Mat_VarFree(info);
            continue;
        }
        v.rows = full->dims[0];
        v.cols = full->dims[1];
        if (full->class_type == MAT_C_DOUBLE && full->data) {
            const double* d = static_cast<const double*>(full->data);
            v.data.assign(d, d + v.rows * v.cols);
        } else if (full->class_type == MAT_C_CHAR && full->data) {
            v.text.assign(static_cast<const char*>(full->data), v.rows * v.cols);
        }
        Mat_VarFree(full);
        Mat_VarFree(info);
        out.push_back(v);
    }
    Mat_Close(mat);
    return out;
}

}  // namespace testsupport
