/* cutload._cutload: the binding's C side, over libcutload's C interface.
 *
 * Every data argument is any bytes-like object, taken through the buffer
 * protocol (see take_data); while the library works, other Python threads run. A
 * status other than CUTLOAD_OK becomes cutload.CutError, carrying the
 * status's name, the row the library names (or None) and the library's own
 * one-line reason. The Python side (cutload/__init__.py) adds the NumPy
 * array and the Info tuple around these functions.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>
#include <string.h>

#include "cutload.h"

/* cutload.CutError, from cutload._error. */
static PyObject* cut_error;

/* bit_bytes[b]: byte b as 8 bytes of 0 or 1, its most significant bit first. */
static uint8_t bit_bytes[256][8];

static const char* status_name(cutload_status status) {
    switch (status) {
        case CUTLOAD_OK: return "OK";
        case CUTLOAD_TOO_SHORT: return "TOO_SHORT";
        case CUTLOAD_NOT_CUT: return "NOT_CUT";
        case CUTLOAD_TOO_WIDE: return "TOO_WIDE";
        case CUTLOAD_EMPTY: return "EMPTY";
        case CUTLOAD_BROKEN: return "BROKEN";
        case CUTLOAD_INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case CUTLOAD_RECORD_TOO_LONG: return "RECORD_TOO_LONG";
        case CUTLOAD_TOO_TALL: return "TOO_TALL";
    }
    return "UNKNOWN";
}

/* The CutError for a status other than CUTLOAD_OK (NULL with an error set
 * when it cannot be made). The statuses that name a row (a broken record, a
 * row that cannot be written) take their message from
 * cutload_describe_failure, the others from cutload_status_text. */
static PyObject* make_error(cutload_status status, const cutload_failure* failure) {
    char line[512];
    const char* message = cutload_status_text(status);
    const int names_row = failure != NULL && (status == CUTLOAD_BROKEN || status == CUTLOAD_RECORD_TOO_LONG);
    PyObject* row = Py_None;
    if (names_row) {
        cutload_describe_failure(failure, line, sizeof line);
        message = line;
        row = PyLong_FromUnsignedLong(failure->row);
        if (row == NULL) return NULL;
    } else {
        Py_INCREF(row);
    }
    PyObject* error = PyObject_CallFunction(cut_error, "ssO", message, status_name(status), row);
    Py_DECREF(row);
    return error;
}

/* Raises make_error's CutError and returns NULL. */
static PyObject* raise_status(cutload_status status, const cutload_failure* failure) {
    PyObject* error = make_error(status, failure);
    if (error != NULL) {
        PyErr_SetObject((PyObject*)Py_TYPE(error), error);
        Py_DECREF(error);
    }
    return NULL;
}

/* The bytes a decode reads. The library reads the header again as it decodes,
 * into rows sized by the header checked before it, so the bytes must not
 * change in between: a bytes object cannot, and is read in place; any other
 * buffer (a bytearray, an mmap of a file still being written, shared memory)
 * can change while the GIL is released, and is copied first, as far as a
 * picture can reach. */
typedef struct {
    Py_buffer view;
    const uint8_t* bytes;
    size_t size;
    uint8_t* copy;
} stable_data;

/* 1 with *data to read and give back with drop_data, or 0 with the error raised. */
static int take_data(PyObject* argument, stable_data* data) {
    if (PyObject_GetBuffer(argument, &data->view, PyBUF_SIMPLE) != 0) return 0;
    data->bytes = (const uint8_t*)data->view.buf;
    data->size = (size_t)data->view.len;
    data->copy = NULL;
    if (PyBytes_CheckExact(argument)) return 1;
    const size_t size = data->size < CUTLOAD_MAX_DATA_SIZE ? data->size : CUTLOAD_MAX_DATA_SIZE;
    data->copy = (uint8_t*)PyMem_RawMalloc(size == 0 ? 1 : size);
    if (data->copy == NULL) {
        PyBuffer_Release(&data->view);
        PyErr_NoMemory();
        return 0;
    }
    Py_BEGIN_ALLOW_THREADS
    memcpy(data->copy, data->bytes, size);
    Py_END_ALLOW_THREADS
    data->bytes = data->copy;
    data->size = size;
    return 1;
}

static void drop_data(stable_data* data) {
    PyMem_RawFree(data->copy);
    PyBuffer_Release(&data->view);
}

/* Reads the header into *info: 1, or 0 with CutError raised. */
static int read_header(const stable_data* data, cutload_info* info) {
    const cutload_status status = cutload_read_info(data->bytes, data->size, info);
    if (status == CUTLOAD_OK) return 1;
    raise_status(status, NULL);
    return 0;
}

/* Decodes the picture into `rows`, row_bytes apart, top row first: the
 * status, and *failure for a broken record (the rows above it are there). */
static cutload_status decode_rows(const stable_data* data, const cutload_info* info, uint8_t* rows,
                                  cutload_failure* failure) {
    cutload_status status;
    Py_BEGIN_ALLOW_THREADS
    status = cutload_decode(data->bytes, data->size, rows, (ptrdiff_t)info->row_bytes, failure);
    Py_END_ALLOW_THREADS
    return status;
}

/* decode_rows, or 0 with CutError raised. */
static int decode_rows_whole(const stable_data* data, const cutload_info* info, uint8_t* rows) {
    cutload_failure failure;
    const cutload_status status = decode_rows(data, info, rows, &failure);
    if (status == CUTLOAD_OK) return 1;
    raise_status(status, &failure);
    return 0;
}

static PyObject* read_info(PyObject* module, PyObject* argument) {
    (void)module;
    Py_buffer view;
    if (PyObject_GetBuffer(argument, &view, PyBUF_SIMPLE) != 0) return NULL;
    /* The header alone, read once: nothing is sized by it here. */
    const stable_data data = {view, (const uint8_t*)view.buf, (size_t)view.len, NULL};
    cutload_info info;
    const int read = read_header(&data, &info);
    PyBuffer_Release(&view);
    if (!read) return NULL;
    return Py_BuildValue("(III)", info.width, info.height, info.row_bytes);
}

static PyObject* has_signature(PyObject* module, PyObject* argument) {
    (void)module;
    Py_buffer data;
    if (PyObject_GetBuffer(argument, &data, PyBUF_SIMPLE) != 0) return NULL;
    const int has = cutload_has_signature(data.buf, (size_t)data.len);
    PyBuffer_Release(&data);
    return PyBool_FromLong(has);
}

/* The rows of the picture in `argument`, top row first, as a new bytes
 * object: *status is CUTLOAD_OK, or CUTLOAD_BROKEN with *failure, the rows
 * above the broken one decoded and the rest zero (black). NULL, with the
 * error raised, for data that is not bytes-like, a header the library
 * refuses, or no memory. */
static PyObject* decoded_rows(PyObject* argument, cutload_status* status, cutload_failure* failure) {
    stable_data data;
    if (!take_data(argument, &data)) return NULL;
    cutload_info info;
    PyObject* rows = NULL;
    if (read_header(&data, &info)) {
        /* At most 256 x 65535 bytes. */
        const size_t size = (size_t)info.row_bytes * info.height;
        rows = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)size);
        if (rows != NULL) {
            uint8_t* bytes = (uint8_t*)PyBytes_AS_STRING(rows);
            *status = decode_rows(&data, &info, bytes, failure);
            if (*status != CUTLOAD_OK) {
                const size_t kept = (size_t)failure->row * info.row_bytes;
                memset(bytes + kept, 0, size - kept);
            }
        }
    }
    drop_data(&data);
    return rows;
}

static PyObject* decode(PyObject* module, PyObject* argument) {
    (void)module;
    cutload_status status;
    cutload_failure failure;
    PyObject* rows = decoded_rows(argument, &status, &failure);
    if (rows == NULL || status == CUTLOAD_OK) return rows;
    Py_DECREF(rows);
    return raise_status(status, &failure);
}

static PyObject* decode_partial(PyObject* module, PyObject* argument) {
    (void)module;
    cutload_status status;
    cutload_failure failure;
    PyObject* rows = decoded_rows(argument, &status, &failure);
    if (rows == NULL) return NULL;
    PyObject* error = Py_None;
    if (status == CUTLOAD_OK) {
        Py_INCREF(error);
    } else if ((error = make_error(status, &failure)) == NULL) {
        Py_DECREF(rows);
        return NULL;
    }
    return Py_BuildValue("(NN)", rows, error);
}

/* A writable buffer of exactly `size` bytes, or a ValueError. */
static int check_output(const Py_buffer* output, size_t size, const char* what) {
    if ((size_t)output->len == size) return 1;
    PyErr_Format(PyExc_ValueError, "%s must be %zu bytes, not %zd", what, size, output->len);
    return 0;
}

/* Spreads the packed rows, which lie at the end of `pixels` (row r at
 * tail + r x row_bytes), over the whole of it, a byte per pixel, row r at
 * r x width. Row r's pixels end no later than where packed row r + 1
 * begins, so each packed row is copied out before any write reaches it. A
 * row equal to the one above (most rows of line art) is a copy of its
 * pixels. */
static void spread_rows(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t row_bytes) {
    const size_t tail = (size_t)width * height - (size_t)row_bytes * height;
    const uint32_t whole_bytes = width / 8, last_bits = width % 8;
    uint8_t rows[2][CUTLOAD_MAX_ROW_BYTES];
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* row = rows[r & 1];
        const uint8_t* above = rows[(r & 1) ^ 1];
        memcpy(row, pixels + tail + (size_t)r * row_bytes, row_bytes);
        uint8_t* out = pixels + (size_t)r * width;
        if (r > 0 && memcmp(row, above, row_bytes) == 0) {
            memcpy(out, out - width, width);
            continue;
        }
        for (uint32_t i = 0; i < whole_bytes; ++i) memcpy(out + 8 * i, bit_bytes[row[i]], 8);
        if (last_bits != 0) memcpy(out + 8 * whole_bytes, bit_bytes[row[whole_bytes]], last_bits);
    }
}

static PyObject* decode_pixels(PyObject* module, PyObject* arguments) {
    (void)module;
    PyObject* argument;
    Py_buffer pixels;
    if (!PyArg_ParseTuple(arguments, "Ow*:decode_pixels", &argument, &pixels)) return NULL;
    stable_data data;
    if (!take_data(argument, &data)) {
        PyBuffer_Release(&pixels);
        return NULL;
    }
    cutload_info info;
    int decoded = read_header(&data, &info) && check_output(&pixels, (size_t)info.width * info.height, "pixels");
    if (decoded) {
        uint8_t* tail = (uint8_t*)pixels.buf + ((size_t)info.width - info.row_bytes) * info.height;
        decoded = decode_rows_whole(&data, &info, tail);
    }
    if (decoded) {
        Py_BEGIN_ALLOW_THREADS
        spread_rows(pixels.buf, info.width, info.height, info.row_bytes);
        Py_END_ALLOW_THREADS
    }
    PyBuffer_Release(&pixels);
    drop_data(&data);
    if (!decoded) return NULL;
    Py_RETURN_NONE;
}

/* A size from Python as the library's 32-bit number; a size beyond it stays
 * beyond every limit the library checks. */
static int picture_size(Py_ssize_t value, uint32_t* size) {
    if (value < 0) {
        PyErr_SetString(PyExc_ValueError, "a picture's width and height cannot be negative");
        return 0;
    }
    *size = (uint64_t)value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
    return 1;
}

static PyObject* encode(PyObject* module, PyObject* arguments) {
    (void)module;
    Py_ssize_t width_argument, height_argument;
    Py_buffer rows;
    if (!PyArg_ParseTuple(arguments, "nny*:encode", &width_argument, &height_argument, &rows)) return NULL;
    uint32_t width, height;
    PyObject* data = NULL;
    if (!picture_size(width_argument, &width) || !picture_size(height_argument, &height)) goto done;
    const size_t capacity = cutload_encode_bound(width, height);
    if (capacity == 0) {
        /* A size the library refuses: it names the refusal before it looks at any buffer. */
        size_t none;
        raise_status(cutload_encode(width, height, NULL, 0, NULL, 0, &none, NULL), NULL);
        goto done;
    }
    const uint32_t row_bytes = (width + 7) / 8;
    if (!check_output(&rows, (size_t)row_bytes * height, "rows")) goto done;
    data = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)capacity);
    if (data == NULL) goto done;
    cutload_failure failure;
    cutload_status status;
    size_t size;
    Py_BEGIN_ALLOW_THREADS
    status = cutload_encode(width, height, rows.buf, (ptrdiff_t)row_bytes, PyBytes_AS_STRING(data), capacity,
                            &size, &failure);
    Py_END_ALLOW_THREADS
    if (status != CUTLOAD_OK) {
        Py_CLEAR(data);
        raise_status(status, &failure);
    } else {
        _PyBytes_Resize(&data, (Py_ssize_t)size);
    }
done:
    PyBuffer_Release(&rows);
    return data;
}

static PyMethodDef methods[] = {
    {"read_info", read_info, METH_O,
     "read_info(data) -> (width, height, row_bytes): the header of a CUT picture, checked."},
    {"has_signature", has_signature, METH_O,
     "has_signature(data) -> bool: whether the data begins as a CUT picture does (\"CUT_V\")."},
    {"decode", decode, METH_O,
     "decode(data) -> bytes\n\n"
     "The picture's rows, top row first, row_bytes = (width + 7) // 8 bytes each, the\n"
     "leftmost pixel in the most significant bit; a set bit is white. data is any\n"
     "bytes-like object (bytes are read in place, other buffers copied first). Raises CutError for data the library refuses\n"
     "or finds broken."},
    {"decode_partial", decode_partial, METH_O,
     "decode_partial(data) -> (rows, error): decode's rows and None; for a broken\n"
     "record, the rows above it (the rest zero, black) and the CutError."},
    {"decode_pixels", decode_pixels, METH_VARARGS,
     "decode_pixels(data, pixels): the picture into a writable buffer of exactly\n"
     "width x height bytes, a byte per pixel, 1 white and 0 black, top row first."},
    {"encode", encode, METH_VARARGS,
     "encode(width, height, rows) -> bytes: CUT data from rows laid out as decode gives them."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "cutload._cutload", "libcutload's C interface, for the cutload package.", -1,
    methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__cutload(void) {
    for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j) bit_bytes[b][j] = (uint8_t)(b >> (7 - j) & 1);

    PyObject* errors = PyImport_ImportModule("cutload._error");
    if (errors == NULL) return NULL;
    cut_error = PyObject_GetAttrString(errors, "CutError");
    Py_DECREF(errors);
    if (cut_error == NULL) return NULL;

    PyObject* module = PyModule_Create(&module_definition);
    if (module == NULL) return NULL;
    if (PyModule_AddStringConstant(module, "VERSION", cutload_version()) != 0 ||
        PyModule_AddIntConstant(module, "MIN_DATA_SIZE", CUTLOAD_MIN_DATA_SIZE) != 0 ||
        PyModule_AddObject(module, "MAX_DATA_SIZE", PyLong_FromSize_t(CUTLOAD_MAX_DATA_SIZE)) != 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
