"""The text files a feature names (its TXTDSC and NTXTDS: notes, regulations, cautions), read back from the
database the converter stored them in, for the viewer to show beside the feature's attributes."""

from __future__ import annotations

import sqlite3
from dataclasses import dataclass

import _qorvel_core

from qorvel.database import DatabaseError, open_read_only

# The chart level the converter writes.
LEVEL = 10
FEATURE_TEXT = f"FEATURE_TEXT_{LEVEL}"
TEXT_FILE = f"TEXT_FILE_{LEVEL}"

_QUERY = (f"SELECT r.ATTRIBUTE, r.FILE_NAME, t.TEXT FROM {FEATURE_TEXT} AS r "
          f"JOIN CHART_FILE_NAME AS c ON c.CHART_UID = r.CHARTID "
          f"LEFT JOIN {TEXT_FILE} AS t ON t.CHARTID = r.CHARTID AND t.FILE_NAME = r.FILE_NAME "
          f"WHERE c.CHART_NAME = ? AND r.RCID = ? ORDER BY r.ATTRIBUTE, r.FILE_NAME")


@dataclass(frozen=True)
class FeatureText:
    attribute: str  # TXTDSC or NTXTDS
    file_name: str
    text: str | None  # None: the file was not in the exchange set


def _sqlite_texts(db_path: str, chart: str, rcid: int) -> list[FeatureText]:
    connection = open_read_only(db_path)
    try:
        present = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        if not {FEATURE_TEXT, TEXT_FILE} <= present:
            return []  # converted before text files were kept
        rows = connection.execute(_QUERY, (chart, rcid)).fetchall()
    except sqlite3.Error as error:
        raise DatabaseError(f"cannot read the text files of {db_path}: {error}") from None
    finally:
        connection.close()
    return [FeatureText(str(attribute), str(name), text) for attribute, name, text in rows]


def _postgis_texts(uri: str, schema: str, chart: str, rcid: int) -> list[FeatureText]:
    try:
        import psycopg
        from psycopg import sql
    except ImportError:
        return []  # read with psycopg, the postgis extra
    try:
        with psycopg.connect(uri) as db:
            present = {row[0] for row in db.execute("SELECT tablename FROM pg_tables WHERE schemaname = %s",
                                                    (schema,))}
            if not {FEATURE_TEXT.lower(), TEXT_FILE.lower()} <= present:
                return []
            query = sql.SQL(
                "SELECT r.attribute, r.file_name, t.text FROM {references} AS r "
                "JOIN {charts} AS c ON c.chart_uid = r.chartid "
                "LEFT JOIN {texts} AS t ON t.chartid = r.chartid AND t.file_name = r.file_name "
                "WHERE c.chart_name = %s AND r.rcid = %s ORDER BY r.attribute, r.file_name").format(
                references=sql.Identifier(schema, FEATURE_TEXT.lower()),
                charts=sql.Identifier(schema, "chart_file_name"), texts=sql.Identifier(schema, TEXT_FILE.lower()))
            rows = db.execute(query, (chart, rcid)).fetchall()
    except psycopg.Error as error:
        raise DatabaseError(f"cannot read the text files of the schema {schema}: {error}") from None
    return [FeatureText(str(attribute), str(name), text) for attribute, name, text in rows]


def feature_texts(database: str, schema: str, chart: str, rcid: int) -> list[FeatureText]:
    """The text files the chart's feature of that record id names, with their text where the database holds it."""
    if _qorvel_core.is_postgres_uri(database):
        return _postgis_texts(database, schema, chart, rcid)
    return _sqlite_texts(database, chart, rcid)
