/*
 * Declares only plain records of a model mapping; there is no code. The records refer to one
 * another through integer index fields (addrMapIndex, dataTypeIndex, dimIndex, dimArrayIndex,
 * sTimeIndex) rather than pointers. The static info holds the arrays and their counts, and the
 * per-instance record pairs it with address arrays.
 */
#pragma once
// Model-mapping records that a generated model fills and a host reads: a
// static map of signal and parameter descriptions and a per-instance address
// map.
#include <cstdint>

// One entry per data type. Other records point at it through dataTypeIndex.
struct rtwCAPI_DataTypeMap {
    const char* cDataName;
    const char* mwDataName;
    uint16_t numElements;
    uint16_t elemMapIndex;
    uint16_t dataSize;
    uint8_t slDataId;
    uint8_t isComplex;
};

struct rtwCAPI_DimensionMap {
    uint8_t orientation;
    uint32_t dimArrayIndex;
    uint8_t numDims;
};

struct rtwCAPI_Signals {
    uint32_t addrMapIndex;
    uint32_t sysNum;
    const char* blockPath;
    const char* signalName;
    uint16_t portNumber;
    uint16_t dataTypeIndex;
    uint16_t dimIndex;
    uint16_t fxpIndex;
    uint8_t sTimeIndex;
};

struct rtwCAPI_ModelParameters {
    uint32_t addrMapIndex;
    const char* varName;
    uint16_t dataTypeIndex;
    uint16_t dimIndex;
    uint16_t fixPtIdx;
};

struct rtwCAPI_SampleTimeMap {
    const void* samplePeriodPtr;
    const void* sampleOffsetPtr;
    int8_t tid;
    uint8_t samplingMode;
};

// Arrays shared by every instance. numSignals and numParams give the lengths of signals and
// params.
struct rtwCAPI_ModelMappingStaticInfo {
    const rtwCAPI_Signals* signals;
    uint32_t numSignals;
    const rtwCAPI_ModelParameters* params;
    uint32_t numParams;
    const rtwCAPI_DataTypeMap* dataTypeMap;
    const rtwCAPI_DimensionMap* dimensionMap;
    const uint32_t* dimensionArray;
    const rtwCAPI_SampleTimeMap* sampleTimeMap;
    uint32_t numAddresses;
};

// Per-instance part: staticMap is shared, and the two address arrays belong to this instance.
struct rtwCAPI_ModelMappingInfo {
    const rtwCAPI_ModelMappingStaticInfo* staticMap;
    void** dataAddrMap;
    int32_t* vardimsAddrMap;
};
