// SDF_KML: the loaded section definition file as one KML document: a
// coloured line per section on the segment centrelines with a balloon
// describing it, a marker for every inventory node the section passes, and
// on request labelled end points and km markers along each section.
#pragma once

#include <cstdint>
#include <string>

#include "common/TextFile.h"

// Run options, read from frmSDF_KML at the start of each run.
extern bool KmlEndpoints;
extern bool KmlKmMarks;
extern float KmlKmInterval;
extern bool KmlTableBorders;
// Sections whose placemark was completed in the run.
extern int32_t KmlSectionsWritten;

class frmSDF_KML;
struct SDF_Section;

// What one run writes to: the main document and the scratch files of the
// end points and km markers (open only while their option is on).
struct KmlRun {
    std::string docName;  // the section file's name, with its extension
    TextOutputFile main, endpoints, kmMarks;
};

// The whole export for the file SDF_init stored; options from the window.
void SDF_KML_Linestrings(frmSDF_KML& options);
// One section's placemark and its node placemarks into the run's document,
// its end points and km markers into the scratch files; nothing at all when
// the section cannot be completed.
void Write_1_section_KML(KmlRun& run, frmSDF_KML& options, SDF_Section& section, const std::string& style);
void KML_Write_LineStyle(TextOutputFile& out, const std::string& name, const std::string& colour);
// These append to the section's text of end points, or of km markers.
void KML_Write_EndpointPlacemark(std::string& out, const std::string& kind, const std::string& seg, float km,
                                 double lat, double lon);
void KML_Write_KmMarker(std::string& out, const std::string& style, const std::string& seg, float kmFrom, float kmTo);
